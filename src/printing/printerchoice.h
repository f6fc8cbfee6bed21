#pragma once
// Which printer a print uses: the one chosen in Print Setup, else the system's default;
// a clear error when there is none, instead of printing nowhere.

class QPrinter;

// Points `printer` at a printer that exists (or leaves a file output alone); throws when
// no printer can be reached.
void ensurePrinter(QPrinter& printer);
