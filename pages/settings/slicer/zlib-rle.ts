// The zlib stream of a PNG's image data (filter "None" on every row), fast enough for 32
// cells of 512 × 512 in a fraction of a second: one deflate block with the fixed Huffman
// codes, whose only matches repeat the previous pixel (distance 4). The transparent and
// flat-coloured areas of a sprite cell are long runs of one pixel value, so this gets much
// of what full deflate would in a single pass over whole pixels, synchronously, anywhere.

/** Fixed literal/length codes, bit-reversed for the LSB-first stream. */
const CODES = new Uint16Array(288);
const CODE_BITS = new Uint8Array(288);
{
  const reverse = (code: number, bits: number) => {
    let out = 0;
    for (let i = 0; i < bits; i++) out |= ((code >> i) & 1) << (bits - 1 - i);
    return out;
  };
  for (let s = 0; s < 288; s++) {
    const [code, bits] =
      s < 144
        ? [0x30 + s, 8]
        : s < 256
          ? [0x190 + s - 144, 9]
          : s < 280
            ? [s - 256, 7]
            : [0xc0 + s - 280, 8];
    CODES[s] = reverse(code, bits);
    CODE_BITS[s] = bits;
  }
}
/** Distance code 3 (distance 4), five bits, reversed. */
const DISTANCE_4 = 0b11000;
const END_OF_BLOCK = 256;
/** The longest match that is whole pixels: 64 of them. */
const RUN_CHUNK = 256;
/** Length 256: symbol 284 with extra value 256 − 227 in five bits. */
const CHUNK_SYMBOL = 284;
const CHUNK_EXTRA = 256 - 227;

/** Symbol, extra bit count and extra value of match lengths that are multiples of 4. */
function lengthCode(length: number): [number, number, number] {
  const base = [
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
    163, 195, 227, 258,
  ];
  const extra = [
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
  ];
  let i = base.length - 1;
  while (base[i] > length) i--;
  return [257 + i, extra[i], length - base[i]];
}
const RUN_CODES = Array.from({ length: RUN_CHUNK / 4 + 1 }, (_, px) =>
  px ? lengthCode(px * 4) : null,
);

/**
 * The zlib stream (RFC 1950) of PNG image data for `rgba`: each row a 0 filter byte and
 * its pixels.
 */
export function zlibImageRows(
  width: number,
  height: number,
  rgba: Uint8Array | Uint8ClampedArray,
): Uint8Array {
  const pixels = new Int32Array(rgba.buffer, rgba.byteOffset, width * height);
  // Worst case: nine bits a byte, plus header, block marks and checksum.
  const out = new Uint8Array(Math.ceil(((width * 4 + 1) * height * 9) / 8) + 16);
  out[0] = 0x78; // deflate, 32 KiB window
  out[1] = 0x01; // (0x7801 is a multiple of 31, as the header check wants)
  let at = 2;
  let buffer = 0;
  let count = 0;
  const put = (value: number, bits: number) => {
    buffer |= value << count;
    count += bits;
    while (count >= 8) {
      out[at++] = buffer & 0xff;
      buffer >>>= 8;
      count -= 8;
    }
  };
  const literal = (byte: number) => put(CODES[byte], CODE_BITS[byte]);
  // Adler-32 of the uncompressed bytes, kept as they are produced.
  let a = 1;
  let b = 0;
  const sum = (byte: number, times: number) => {
    for (let k = 0; k < times; k++) {
      a += byte;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  };

  put(1, 1); // the final block
  put(1, 2); // fixed Huffman codes
  for (let y = 0; y < height; y++) {
    literal(0); // filter: None
    sum(0, 1);
    const rowStart = y * width;
    let x = 0;
    while (x < width) {
      const p = rowStart + x;
      let run = 0;
      if (x > 0) {
        const previous = pixels[p - 1];
        while (x + run < width && pixels[p + run] === previous) run++;
      }
      if (run > 0) {
        const i = p * 4;
        for (let left = run; left > 0;) {
          const px = Math.min(left, RUN_CHUNK / 4);
          if (px === RUN_CHUNK / 4) {
            put(CODES[CHUNK_SYMBOL], CODE_BITS[CHUNK_SYMBOL]);
            put(CHUNK_EXTRA, 5);
          } else {
            const [symbol, bits, value] = RUN_CODES[px]!;
            put(CODES[symbol], CODE_BITS[symbol]);
            if (bits) put(value, bits);
          }
          put(DISTANCE_4, 5);
          left -= px;
        }
        // The checksum over `run` copies of one pixel, in closed form: each copy adds the
        // pixel's byte sum S to a, and 4a + (4·b0 + 3·b1 + 2·b2 + b3) to b.
        const b0 = rgba[i];
        const b1 = rgba[i + 1];
        const b2 = rgba[i + 2];
        const b3 = rgba[i + 3];
        const byteSum = b0 + b1 + b2 + b3;
        b =
          (b +
            4 * run * a +
            2 * byteSum * run * (run - 1) +
            run * (4 * b0 + 3 * b1 + 2 * b2 + b3)) %
          65521;
        a = (a + run * byteSum) % 65521;
        x += run;
        continue;
      }
      const i = p * 4;
      for (let c = 0; c < 4; c++) {
        literal(rgba[i + c]);
        a += rgba[i + c];
        b += a;
      }
      x++;
      if ((x & 255) === 0) {
        a %= 65521;
        b %= 65521;
      }
    }
    a %= 65521;
    b %= 65521;
  }
  literal(END_OF_BLOCK);
  if (count > 0) put(0, 8 - count);
  const check = ((b << 16) | a) >>> 0;
  out[at++] = check >>> 24;
  out[at++] = (check >>> 16) & 0xff;
  out[at++] = (check >>> 8) & 0xff;
  out[at++] = check & 0xff;
  return out.slice(0, at);
}
