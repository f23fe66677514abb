#include "module1.h"

int main(int argc, char* argv[]) { return ui::Module1Main(argc, argv); }
