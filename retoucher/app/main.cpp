// orvanta-editor: the page editor as a program of its own.
//   orvanta-editor [document]
#include "orvanta/retoucher/retoucher.hpp"

int main(int argc, char** argv) { return orvanta_retoucher_api()->run_standalone(argc, argv); }
