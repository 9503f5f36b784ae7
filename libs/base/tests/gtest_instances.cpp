// The one definition of each helper and printer gtest_instances.hpp declares.
#define QV_GTEST_INSTANCE template
#include "base/tests/gtest_instances.hpp"
