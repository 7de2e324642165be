/*
 * Hands the command line to kv::runApplication and returns its exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv)
{
    return kv::runApplication(argc, argv);
}
