#include "Tools.h"

#include <iostream>

FILE* Tools::FileOpen(const char* name, const char* mode)
{
    FILE* file = std::fopen(name, mode);
    if (!file)
        std::cerr << "(!) Tools::FileOpen(" << name << ", " << mode << ") failed!" << std::endl;
    return file;
}
