// Panel swap, the dark look with restart, and the about box.
#include "mainform.h"

void mainForm::btnSwap_Click() {}
void mainForm::btnTheme_Click() {}
void mainForm::lblAbout_Click() {}
void mainForm::applyDarkLook() {}
