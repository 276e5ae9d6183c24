// The serial port's and the Rx/Tx modes' handlers of the window.
#include "mainform.h"

void mainForm::btnSearch_Click() {}
void mainForm::comComboBox_SelectedIndexChanged(int) {}
void mainForm::btnOpen_Click() {}
void mainForm::btnClose_Click_1() {}
void mainForm::ClosePort() {}
void mainForm::rbRx_CheckedChanged(bool) {}
void mainForm::rbTx_CheckedChanged(bool) {}
void mainForm::serialPort_DataReceived(const QString&) {}
void mainForm::SetTextCallback() {}
void mainForm::wireLinkHandlers() {}
