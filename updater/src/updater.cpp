#include "orvanta/updater/updater.hpp"
