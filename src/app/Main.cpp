#include "app/Main.h"

#include <QApplication>

// Placeholder: the main window lands with the foundation work.
namespace joken {
int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}
} // namespace joken
