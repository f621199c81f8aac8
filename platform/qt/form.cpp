// The forms on window systems that need nothing beyond Qt.
#include "form.h"

void adoptForm(QWidget *)
{
}

void setSkipTaskbar(QWidget *)
{
}
