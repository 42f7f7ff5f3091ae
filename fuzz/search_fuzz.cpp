// search_fuzz.cpp - the search for a text against the plainest search: the
// first byte gives the text's length, the bytes after it the text and then
// the data searched.
#include "search.h"

#include <stdlib.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	const size_t length = 1 + data[0] % 64;
	if (size - 1 < length)
		return 0;
	const std::string text(reinterpret_cast<const char *>(data) + 1, length);
	const std::string searched(reinterpret_cast<const char *>(data) + 1 + length, size - 1 - length);
	MatchText = text.data();
	MatchLength = static_cast<int>(length);
	PrepareSearch();
	const bool found = HoldsText(searched.data(), static_cast<int>(searched.size()));
	if (found != (searched.find(text) != std::string::npos))
		abort();
	return 0;
}
