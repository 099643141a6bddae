// The setup wizard program TZ9050LBSetup.exe, a 32-bit program: its entry
// runs the application object of wizard_app.cpp.
#include "platform/afx/afxwin.h"
#include "platform/process/image.h"

TZ_PROGRAM_IMAGE(32);

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
