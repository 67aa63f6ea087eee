// The program's one controller and the second form's bus routines, which drive it.
#include "display/Unit2.h"

TController Controller;
TBusTap<TController> DriverBus(Controller);

void TForm2::WriteCommand(std::uint8_t Code) { DriverBus.Command(Code); }

void TForm2::WriteData(std::uint8_t Data) { DriverBus.Data(Data); }
