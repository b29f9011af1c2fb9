// The live position feeds' part of the main program's binding.
#pragma once

// Fills the built slots of LiveHooks (start-up and timer) with the feeds.
void BindLive();
