/*
 * Turns an icon index into a picture number by separate runs: 27 gives 698, 29 gives 992.
 */
#include "VantrelUI/forms/CategoryIcons.h"

int32_t CategoryIconPicture(int32_t index)
{
    if (index == 0)
        return 670;
    if (index >= 1 && index <= 27)
        return 672 + index - 1;
    if (index == 28)
        return 762;
    if (index >= 29 && index <= 57)
        return 992 + index - 29;
    return 0;
}
