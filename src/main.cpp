/*
 * Passes argc and argv unchanged to app::run; falling off the end of main then returns 0.
 */
#include "app.h"

int main(int argc, char** argv) {
    app::run(argc, argv);
}
