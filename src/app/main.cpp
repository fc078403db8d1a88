#include "app/Main.h"

int main(int argc, char** argv)
{
    return joken::Main(argc, argv);
}
