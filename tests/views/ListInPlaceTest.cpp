// Mouse, keys and in-place editing on a file list over real files.
#include "ListGestureFixture.h"
