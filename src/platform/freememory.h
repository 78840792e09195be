// ReturnFreeMemory: gives the heap's free pages back to the system.
#pragma once

// Gives the pages the heap holds free back to the system. A pass over
// thousands of mails lets go of what it read (listings, header texts) in
// pieces among the memory the program keeps, so the allocator cannot give
// it back by itself; a tray program that then idles for hours would keep
// all of it resident. With the GNU C library this is malloc_trim; elsewhere
// it does nothing.
void ReturnFreeMemory();
