// twoway.cpp - the search for a text in a buffer: the two-way algorithm.
#include "search.h"

BOOL SameBytes(const CHAR *a, const CHAR *b, int length)
{
	for (int i = 0; i < length; i++)
		if (a[i] != b[i])
			return FALSE;
	return TRUE;
}

// The text's critical factorisation and its shifts, for the two-way
// search: linear in the worst case, and for most data it skips ahead by
// up to the text's length at each step, reading the bytes it skips never.
static int Suffix, Period;
static BOOL Periodic;
static int Shift[256];

// The start of the text's maximal suffix in the order given (reversed:
// the opposite one), minus one, and that suffix's period.
static int MaximalSuffix(const unsigned char *x, int n, BOOL reversed, int *period)
{
	int ms = -1, j = 0, k = 1, p = 1;
	while (j + k < n) {
		const unsigned char a = x[j + k], b = x[ms + k];
		if (reversed ? a > b : a < b) {
			j += k;
			k = 1;
			p = j - ms;
		} else if (a == b) {
			if (k != p) {
				k++;
			} else {
				j += p;
				k = 1;
			}
		} else {
			ms = j++;
			k = p = 1;
		}
	}
	*period = p;
	return ms;
}

void PrepareSearch(void)
{
	const unsigned char *x = (const unsigned char *)MatchText;
	const int n = MatchLength;
	int forward, backward;
	const int s1 = MaximalSuffix(x, n, FALSE, &forward);
	const int s2 = MaximalSuffix(x, n, TRUE, &backward);
	Suffix = (s1 > s2 ? s1 : s2) + 1;
	Period = s1 > s2 ? forward : backward;
	Periodic = SameBytes(MatchText, MatchText + Period, Suffix);
	if (!Periodic)
		Period = (Suffix > n - Suffix ? Suffix : n - Suffix) + 1;
	for (int c = 0; c < 256; c++)
		Shift[c] = n;
	for (int i = 0; i < n; i++)
		Shift[x[i]] = n - 1 - i;
}

// The bytes a word holds, read from the bytes of a buffer; and masks of
// its bytes' low and high bits.
typedef size_t __attribute__((__may_alias__)) Word;
static const Word LOW_BITS = (Word)-1 / 255;
static const Word HIGH_BITS = LOW_BITS * 128;

// The first position from j on (up to last) where the byte c stands at
// offset end, a word at a time where the words are aligned: a log's bytes
// pass eight at once where the text's last byte is rare in it.
static int NextWithByte(const unsigned char *h, int j, int last, int end, unsigned char c)
{
	const Word pattern = LOW_BITS * c;
	while (j <= last && ((size_t)(h + j + end) % sizeof(Word) != 0 || last - j < (int)sizeof(Word))) {
		if (h[j + end] == c)
			return j;
		j++;
	}
	while (j <= last - (int)sizeof(Word) + 1) {
		const Word x = *(const Word *)(const void *)(h + j + end) ^ pattern;
		if (((x - LOW_BITS) & ~x & HIGH_BITS) != 0)
			break;
		j += sizeof(Word);
	}
	for (; j <= last; j++)
		if (h[j + end] == c)
			return j;
	return j;
}

BOOL HoldsText(const CHAR *data, int length)
{
	const unsigned char *x = (const unsigned char *)MatchText;
	const unsigned char *h = (const unsigned char *)data;
	const int n = MatchLength, last = length - n;
	int j = 0, memory = 0;
	while (j <= last) {
		int shift = Shift[h[j + n - 1]];
		if (shift > 0) {
			// A periodic text whose last period has a byte out of place
			// cannot match before that byte has passed.
			if (memory > 0 && shift < Period)
				shift = n - Period;
			memory = 0;
			// No match ends before the text's last byte comes again.
			j = shift < (int)sizeof(Word) && n <= 2 * (int)sizeof(Word) ? NextWithByte(h, j + shift, last, n - 1, x[n - 1]) : j + shift;
			continue;
		}
		int i = Suffix > memory ? Suffix : memory;
		while (i < n - 1 && x[i] == h[i + j])
			i++;
		if (i < n - 1) {
			j += i - Suffix + 1;
			memory = 0;
			continue;
		}
		for (i = Suffix - 1; i >= memory && x[i] == h[i + j]; i--)
			;
		if (i < memory)
			return TRUE;
		j += Period;
		memory = Periodic ? n - Period : 0;
	}
	return FALSE;
}
