/*
 * Names a boolean for log lines as "True" or "False".
 */
#include "app/NameTables.h"

const char* BooleanName(bool value)
{
    return value ? "True" : "False";
}
