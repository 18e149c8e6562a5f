// The shared fakes' code.
#include "support/fakes.h"
