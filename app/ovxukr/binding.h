// The main program's binding: the list of the folders' Bind… functions that main()
// runs before the start, and that the wiring test runs too. CheckProgramWiring lists
// what the binding left undone (wiring.cpp).
#pragma once
#include <QStringList>

void BindMainProgram();
// The command names of the toolbar and the menus.
QStringList ProgramCommandNames();
int CheckProgramWiring();
