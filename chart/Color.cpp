#include "Color.h"

TColor ColorToRGB(TColor c)
{
    if (!IsSystemColor(c))
        return c & 0x00FFFFFFu;
    switch (c & 0xFFu) {
    case 0x05: return 0xFFFFFF; // window
    case 0x0F: return 0xF0F0F0; // button face
    default: return 0x000000;   // window text, and every other system colour
    }
}
