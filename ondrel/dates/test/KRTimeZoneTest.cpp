#include "KRDatesTestSupport.h"
