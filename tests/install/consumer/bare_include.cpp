// Must not compile: outside projects reach the headers only as <vornask/FOLDER/HEADER>.
#include <structure/model.hpp>

int main() { return 0; }
