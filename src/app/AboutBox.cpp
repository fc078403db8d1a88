#include "app/AboutBox.h"

// Placeholder: the About box lands with its own work.
namespace joken {
void ShowAboutBox(QWidget*) {}
} // namespace joken
