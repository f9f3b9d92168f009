#include "app/app.h"

int main(int argc, char** argv)
{
    // Asked for the usage or the version, the program answers before it
    // touches the screen.
    if (const int code = app_info_switch(argc, argv); code >= 0)
        return code;
    return app_main(argc, argv);
}
