// The status monitor program: the framework runs its application object.
#include "platform/afx/afxwin.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
