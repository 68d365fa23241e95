/*
 * Starts the application and returns runApplication()'s result as exit code.
 */
#include "app/launch.h"

int main(int argc, char *argv[])
{
    return verta::app::runApplication(argc, argv);
}
