// The engine exports arrive with the propagation and drawing code.
