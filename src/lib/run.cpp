#include "config/app_context.hpp"
