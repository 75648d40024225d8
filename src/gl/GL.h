#pragma once
// The one include for OpenGL in the core: GL 1.1 from the system library, the
// enums and function-pointer types of later versions, and GLU. Entry points
// past 1.1 are never called directly; they are fetched at run time (see
// Extensions.h).

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
