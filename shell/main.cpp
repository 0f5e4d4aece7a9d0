/*
 * Runs the program with Form1 as its main window pointer and returns its exit code.
 */
#include "run_program.h"

#include "Unit1.h"

int main(int, char **argv)
{
    return furnelle::RunProgram(argv[0], Form1);
}
