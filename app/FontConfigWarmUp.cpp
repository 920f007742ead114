#include "FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

// FcInit keeps the configuration it loads as the process's current one,
// which the toolkit's font database then uses.
FontConfigWarmUp::FontConfigWarmUp() : FThread([] { FcInit(); }) {}
