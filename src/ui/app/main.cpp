// Entry point; start-up wiring comes with the application object.
#include "core/app/gui_thread.h"

int main() {
    ruvo::markGuiThread();
    return 0;
}
