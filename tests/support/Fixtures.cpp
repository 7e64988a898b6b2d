#include "tests/support/Fixtures.h"
