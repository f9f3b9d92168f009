// zoltadm-serve: zoltadm's serve command with its server linked in. zoltadm
// runs it for serve, so that only this program loads the HTTP library.
#include "adm/adm.h"
#include "adm/serve/routes.h"

int main(int argc, char** argv)
{
    adm_web_server = web_serve;
    return adm_main(argc, argv);
}
