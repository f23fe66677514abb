/*
 * Calls UseRussian before Module1Main runs the program and supplies the exit code.
 */
#include "module1.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    ui::UseRussian();
    return ui::Module1Main(argc, argv);
}
