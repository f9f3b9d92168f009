/*
 * Passes the command line to adm_main, whose result becomes the exit status.
 */
#include "adm/adm.h"

int main(int argc, char** argv) { return adm_main(argc, argv); }
