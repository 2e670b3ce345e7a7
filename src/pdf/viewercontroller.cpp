// The viewer interface is header-only; this unit gives its meta-object code a home.
#include "viewercontroller.h"
