#include <gtest/gtest.h>
#include "ondrel/Ondrel.h"
TEST(Notification, Builds) { SUCCEED(); }
