// quillon-artwork: draws one SVG or PDF for Quillon's programs, in a process
// of its own with the limits they give it.
#include "image/ArtworkProcess.h"

int main(int argc, char** argv) { return image::artworkHelperMain(argc, argv); }
