// The status monitor program, a 32-bit one: the framework runs its
// application object.
#include "platform/afx/afxwin.h"
#include "platform/process/image.h"

TZ_PROGRAM_IMAGE(32);

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
