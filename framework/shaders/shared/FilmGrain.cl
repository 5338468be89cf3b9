// Film grain: the grain is lattice noise at the resolution of the nominal film canvas, laid over
// the softened frame by the resampler as the mean of the 3 x 3 canvas texels around each pixel's
// place on the canvas, with tonal weights. Where the boxes of neighbouring pixels share texels
// (the frame about as large as the canvas), the generator first fills the canvas (a buffer of
// float planes laid out as grain_canvas_row says) with every texel the boxes reach; where they
// hardly share any (a 1080p frame on the default canvas), the resampler generates each box's
// nine texels itself, the same texels the canvas would hold, and no canvas is stored.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/unary.cl"
#include "framework/shaders/shared/GrainUtils.cl"

#if GRAIN_STRIP != TSRN_STRIP
#error "grain strips read their frame rows with sampled_color_strip: the strips must agree"
#endif

// The frame's luminance as a float plane of width x height, 16 texels of a row per work-item.
__kernel void kernel_film_grain_luma(__read_only image2d_t frame, __global float* luma, int width, int height)
{
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= width || y >= height) return;
    const int n = min(GRAIN_STRIP, width - x0);
    __global float* row = luma + (size_t)y * (size_t)width;
    for (int i = 0; i < n; ++i) row[x0 + i] = dot(tsrn_texel(frame, x0 + i, y).xyz, kZVQ_Y_YUV_factor);
}

// The noise layers of a canvas texel are weighed by the frame's luminance at the texel's place,
// read as sampled_color reads the frame: the texel itself when the canvas and the frame have one
// size, otherwise the bilinear filter at the texel's place (the tenth-texel shift, the edge texels
// repeated). The filter is taken in two steps: along the rows once per frame (the luminance of
// every canvas column on every frame row, a plane of pitch floats a row), then between two of
// those rows for each canvas row.
TSRN_INLINE bool grain_luma_exact(int2 fsize, int2 gsize) { return fsize.x == gsize.x && fsize.y == gsize.y; }

// The first step, 16 canvas columns of a frame row per work-item, for the columns of the region.
__kernel void kernel_film_grain_luma_columns(__global const float* luma, __global float* columns, int frame_width,
                                             int frame_height, int canvas_width, int canvas_height, int region_width,
                                             int pitch)
{
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= region_width || y >= frame_height) return;
    const int2 fsize = (int2)(frame_width, frame_height), gsize = (int2)(canvas_width, canvas_height);
    __global const float* row = luma + (size_t)y * (size_t)frame_width;
    const float16 gx = fmin((float16)((float)x0) + tsrn_lanes16(), (float)(gsize.x - 1));
    int k0[GRAIN_STRIP], k1[GRAIN_STRIP];
    float t0[GRAIN_STRIP], t1[GRAIN_STRIP];
    float16 a = (float16)(0.0f);
    if (grain_luma_exact(fsize, gsize)) {
        vstore16(clamp(convert_int16(gx), 0, fsize.x - 1), 0, k0);
        vstore16(clamp(convert_int16(gx), 0, fsize.x - 1), 0, k1);
    } else {
        const float d = (float)max(gsize.x - 1, 1);
        const float16 px = gx / d * (float)(fsize.x - 1) - TSRN_SAMPLE_SHIFT;
        const float16 fx = floor(px);
        a = px - fx;
        vstore16(clamp(convert_int16(fx), 0, fsize.x - 1), 0, k0);
        vstore16(clamp(convert_int16(fx) + 1, 0, fsize.x - 1), 0, k1);
    }
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        t0[i] = row[k0[i]];
        t1[i] = row[k1[i]];
    }
    vstore16(mix(vload16(0, t0), vload16(0, t1), a), 0, columns + (size_t)y * (size_t)pitch + (size_t)x0);
}

// The frame rows a canvas row lies between and its place between them.
TSRN_INLINE void grain_luma_rows(int2 fsize, int2 gsize, int gy, int* r0, int* r1, float* b)
{
    if (grain_luma_exact(fsize, gsize)) {
        *r0 = *r1 = clamp(gy, 0, fsize.y - 1);
        *b = 0.0f;
        return;
    }
    const float py = (float)gy / (float)max(gsize.y - 1, 1) * (float)(fsize.y - 1) - TSRN_SAMPLE_SHIFT;
    const float fy = floor(py);
    *b = py - fy;
    *r0 = clamp((int)fy, 0, fsize.y - 1);
    *r1 = clamp((int)fy + 1, 0, fsize.y - 1);
}

// What every texel of a frame's grain shares: the canvas's size in noise units, the rotations
// and the seeds of the two pairs of noise layers.
typedef struct {
    float width, height, aspect;
    float2 mult;
    float3 angles;
    float rotation, color, timer;
    uint clustered, colored;
    uint seed_luma, seed_colour;  // the luminance's two layers, green's and blue's own
} GrainNoise;

TSRN_INLINE GrainNoise grain_noise_setup(int2 size, uint is_clustered, float cluster_size, float scale, uint colored,
                                         float color, float rotation, float timer)
{
    GrainNoise n;
    n.width = (float)size.x * scale;
    n.height = (float)size.y * scale;
    n.aspect = n.width / n.height;
    n.mult = (float2)(n.width / cluster_size / scale, n.height / cluster_size / scale);
    n.angles = (float3)(1.425f, 3.892f, 5.835f) * rotation * scale;
    n.rotation = rotation;
    n.color = color;
    n.timer = timer;
    n.clustered = is_clustered;
    n.colored = colored;
    n.seed_luma = grain_layer_seed(timer, 0u);
    n.seed_colour = grain_layer_seed(timer, 1u);
    return n;
}

// The grain (less 0.5) of 16 canvas texels: columns gx (one per lane) of row gy, over the frame
// luminance luma at each.
GRAIN_STRIP_INLINE void grain_texels16(const GrainNoise* n, float16 gx, float gy, float16 luma, float16* red,
                                       float16* green, float16* blue)
{
    // The bits of pos seed the hash of the clustering angle: keep these quotients correctly
    // rounded (see grain_div16).
    const float16 pos_x = grain_div16(gx, n->width);
    const float16 pos_y = (float16)(grain_div(gy, n->height));
    // With clustering the three channel angles are equal (a noise of the position at the frame
    // timer), so one rotation and one lattice cell serve every noise; without it each channel
    // turns by its own fixed angle.
    float16 angle = (float16)(n->angles.x);
    if (n->clustered != 0)
        angle = grain_snoise16_x(n->timer, pos_x, (float16)(n->timer), pos_y, (float16)(n->timer)) * n->rotation;
    float16 rx, ry;
    grain_coord_rot16(pos_x, pos_y, angle, n->aspect, &rx, &ry);
    const GrainLatticeCell16 cell = grain_lattice_cell16(rx * n->mult.x, ry * n->mult.y);
    float16 low, high;
    grain_lattice_noise16(&cell, n->seed_luma, &low, &high);
    const float16 g = low + (high - low) * luma;
    *red = *green = *blue = g;
    if (n->colored == 0) return;
    float16 own_green, own_blue;
    if (n->clustered != 0) {
        grain_lattice_noise16(&cell, n->seed_colour, &own_green, &own_blue);
    } else {
        float16 unused;
        grain_coord_rot16(pos_x, pos_y, (float16)(n->angles.y), n->aspect, &rx, &ry);
        const GrainLatticeCell16 cell_g = grain_lattice_cell16(rx * n->mult.x, ry * n->mult.y);
        grain_lattice_noise16(&cell_g, n->seed_colour, &own_green, &unused);
        grain_coord_rot16(pos_x, pos_y, (float16)(n->angles.z), n->aspect, &rx, &ry);
        const GrainLatticeCell16 cell_b = grain_lattice_cell16(rx * n->mult.x, ry * n->mult.y);
        grain_lattice_noise16(&cell_b, n->seed_colour, &unused, &own_blue);
    }
    *green = g + (own_green - g) * n->color;
    *blue = g + (own_blue - g) * n->color;
}

// Fills the canvas texels the resampler's boxes reach (region_width x rows from the canvas's
// origin; the noise is placed on the whole canvas of canvas_width x canvas_height texels), 16
// texels of a row per work-item, over the luminance of the frame (luma_width x luma_height) along
// its rows at the canvas columns (kernel_film_grain_luma_columns, rows pitch floats apart).
// The arguments of the kernels that fill the canvas after their frame's, and the strip of the
// region a work-item fills.
#define GRAIN_FILL_ARGUMENTS                                                                      \
    __global float *canvas, uint is_clustered, float cluster_size, float scale, uint colored,   \
        float color, float rotation, float timer, int canvas_width, int canvas_height,           \
        int region_width, int rows, int pitch

#define GRAIN_FILL_START                                                                          \
    const int2 size = (int2)(canvas_width, canvas_height);                                        \
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;                                           \
    const int y = (int)get_global_id(1);                                                          \
    if (x0 >= region_width || y >= rows) return;

__kernel void kernel_film_grain_generator(__global const float* luma, GRAIN_FILL_ARGUMENTS, int luma_width,
                                          int luma_height)
{
    GRAIN_FILL_START

    const GrainNoise noise = grain_noise_setup(size, is_clustered, cluster_size, scale, colored, color, rotation, timer);
    const float16 gx = (float16)((float)x0) + tsrn_lanes16();
    // The plane's rows are as long as the canvas's: its strips are read whole.
    int r0, r1;
    float fb;
    grain_luma_rows((int2)(luma_width, luma_height), size, y, &r0, &r1, &fb);
    const float16 l = mix(vload16(0, luma + (size_t)r0 * (size_t)pitch + (size_t)x0),
                          vload16(0, luma + (size_t)r1 * (size_t)pitch + (size_t)x0), fb);
    float16 r, g, b;
    grain_texels16(&noise, gx, (float)y, l, &r, &g, &b);
    grain_canvas_write16(canvas, pitch, x0, y, r, g, b);
}

// The canvas texels as the grain's formulas state them, with the sine hash of the lattice noise
// (the scan grain's), the frame's luminance read by sampled_color: every texel of the region,
// 16 of a row per work-item. The generator's integer-hashed noise is another draw of this noise,
// and the tests hold the stage's grain against grain made of this canvas.
__kernel void kernel_film_grain_reference(__read_only image2d_t frame, GRAIN_FILL_ARGUMENTS)
{
    GRAIN_FILL_START

    float4 c[GRAIN_STRIP];
    sampled_color_strip(frame, size, x0, y, c);
    float l[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) l[i] = dot(c[i].xyz, kZVQ_Y_YUV_factor);
    const float16 luma = vload16(0, l);

    const float width = (float)size.x * scale;
    const float height = (float)size.y * scale;
    const float aspect = width / height;
    const float16 pos_x = grain_div16((float16)((float)x0) + tsrn_lanes16(), width);
    const float16 pos_y = (float16)(grain_div((float)y, height));
    const float2 mult = (float2)(width / cluster_size / scale, height / cluster_size / scale);
    const float unit = 1.0f / 256.0f / cluster_size;
    const float16 t1 = (float16)(timer), t2 = (float16)(timer / 2.0f);
    const float3 angles = (float3)(1.425f, 3.892f, 5.835f) * rotation * scale;
    float16 angle = (float16)(angles.x);
    if (is_clustered != 0)
        angle = grain_snoise16_x(timer, pos_x, (float16)(timer), pos_y, (float16)(timer)) * rotation;
    float16 rx, ry;
    grain_coord_rot16(pos_x, pos_y, angle, aspect, &rx, &ry);
    rx *= mult.x;
    ry *= mult.y;
    const GrainCell16 cell = grain_cell16(rx, ry, t1, unit);
    const GrainCell16 half_cell = grain_cell16(rx, ry, t2, unit);
    const float16 g1 = grain_layer16(&cell, 0.0f, t1, unit);
    const float16 g2 = grain_layer16(&half_cell, 1.0f, t2, unit);
    const float16 g = g1 + (g2 - g1) * luma;
    float16 gg = g, gb = g;
    if (colored != 0) {
        GrainCell16 cell_g = cell, cell_b = cell;
        if (is_clustered == 0) {
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.y), aspect, &rx, &ry);
            cell_g = grain_cell16(rx * mult.x, ry * mult.y, t1, unit);
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.z), aspect, &rx, &ry);
            cell_b = grain_cell16(rx * mult.x, ry * mult.y, t1, unit);
        }
        gg = g + (grain_layer16(&cell_g, 1.0f, t1, unit) - g) * color;
        gb = g + (grain_layer16(&cell_b, 2.0f, t1, unit) - g) * color;
    }
    grain_canvas_write16(canvas, pitch, x0, y, g, gg, gb);
}

// Columns of grain texels one strip's boxes may span before the strip reads box by box.
#define GRAIN_BOX_COLUMNS 64

// The 3 x 3 box means of the grain canvas (gsize texels, rows pitch floats apart) around
// (qx[i], qy) for a strip, the edge texels repeated outside the canvas. Neighbouring boxes share
// columns (a strip of 16 pixels of a 2160p frame spans about 25 columns of the default canvas,
// not 48), so each column's three-row sum is made once.
TSRN_INLINE void grain_box16(__global const float* canvas, int pitch, int2 gsize, const int* qx, int qy, float* r,
                             float* g, float* b)
{
    const int y0 = clamp(qy - 1, 0, gsize.y - 1), y1 = clamp(qy, 0, gsize.y - 1), y2 = clamp(qy + 1, 0, gsize.y - 1);
    __global const float* rows[3][3];
    for (int c = 0; c < 3; ++c) {
        rows[c][0] = canvas + grain_canvas_row(pitch, y0, c);
        rows[c][1] = canvas + grain_canvas_row(pitch, y1, c);
        rows[c][2] = canvas + grain_canvas_row(pitch, y2, c);
    }
    int lo = qx[0], hi = qx[0];
    for (int i = 1; i < GRAIN_STRIP; ++i) {
        lo = min(lo, qx[i]);
        hi = max(hi, qx[i]);
    }
    // In long: a degenerate scale may leave coordinates far apart.
    if ((long)hi - (long)lo + 3 <= GRAIN_BOX_COLUMNS) {
        const int first = lo - 1;
        const int span = hi + 2 - first;
        float sr[GRAIN_BOX_COLUMNS], sg[GRAIN_BOX_COLUMNS], sb[GRAIN_BOX_COLUMNS];
        if (first >= 0 && first + span <= gsize.x && first + GRAIN_BOX_COLUMNS <= pitch) {
            // Inside the canvas no column is clamped: the sums are made sixteen columns at a time
            // (those past the span are loaded, never used; the rows' padding keeps them in the
            // buffer).
            for (int k = 0; k < span; k += GRAIN_STRIP) {
                vstore16(vload16(0, rows[0][0] + first + k) + vload16(0, rows[0][1] + first + k) +
                             vload16(0, rows[0][2] + first + k), 0, sr + k);
                vstore16(vload16(0, rows[1][0] + first + k) + vload16(0, rows[1][1] + first + k) +
                             vload16(0, rows[1][2] + first + k), 0, sg + k);
                vstore16(vload16(0, rows[2][0] + first + k) + vload16(0, rows[2][1] + first + k) +
                             vload16(0, rows[2][2] + first + k), 0, sb + k);
            }
        } else {
            for (int c = 0; c < span; ++c) {
                const int x = clamp(first + c, 0, gsize.x - 1);
                sr[c] = rows[0][0][x] + rows[0][1][x] + rows[0][2][x];
                sg[c] = rows[1][0][x] + rows[1][1][x] + rows[1][2][x];
                sb[c] = rows[2][0][x] + rows[2][1][x] + rows[2][2][x];
            }
        }
        for (int i = 0; i < GRAIN_STRIP; ++i) {
            const int c = qx[i] - first;
            r[i] = (sr[c - 1] + sr[c] + sr[c + 1]) * (1.0f / 9.0f);
            g[i] = (sg[c - 1] + sg[c] + sg[c + 1]) * (1.0f / 9.0f);
            b[i] = (sb[c - 1] + sb[c] + sb[c + 1]) * (1.0f / 9.0f);
        }
        return;
    }
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        float3 s = (float3)(0.0f);
        for (int j = 0; j < 3; ++j)
            for (int k = -1; k <= 1; ++k) {
                const int x = clamp(qx[i] + k, 0, gsize.x - 1);
                s += (float3)(rows[0][j][x], rows[1][j][x], rows[2][j][x]);
            }
        s *= 1.0f / 9.0f;
        r[i] = s.x; g[i] = s.y; b[i] = s.z;
    }
}

// Whether every lane is set, by or-ing halves (all() of a vector comparison becomes a chain of
// scalar tests here).
TSRN_INLINE bool grain_all16(int16 set)
{
    const int8 a = set.lo & set.hi;
    const int4 b = a.lo & a.hi;
    const int2 c = b.lo & b.hi;
    return (c.x & c.y) != 0;
}

// The frame's luminance at the canvas columns x (one per lane, within the canvas) of a canvas
// row that lies between the frame rows top and bottom (weight b), from the frame's luminance
// plane (fsize) with the arithmetic of kernel_film_grain_luma_columns and the generator, so a box
// has the luminance the stored canvas's texels were made with. Where each lane's left frame
// texel is its own pixel's (x0 + lane) or the one before, as for a canvas a few times the
// frame's size at the grain's own scale, the frame texels under the strip are read as three
// vectors; otherwise texel by texel.
GRAIN_STRIP_INLINE float16 grain_box_luma16(__global const float* top, __global const float* bottom, float b,
                                            int2 fsize, int2 gsize, int x0, int16 x)
{
    int16 k0 = clamp(x, 0, fsize.x - 1), k1 = k0;
    float16 a = (float16)(0.0f);
    if (!grain_luma_exact(fsize, gsize)) {
        const float16 px = convert_float16(x) / (float)max(gsize.x - 1, 1) * (float)(fsize.x - 1) - TSRN_SAMPLE_SHIFT;
        const float16 fx = floor(px);
        a = px - fx;
        k0 = clamp(convert_int16(fx), 0, fsize.x - 1);
        k1 = clamp(convert_int16(fx) + 1, 0, fsize.x - 1);
        const int16 shift = k0 - (x0 + convert_int16(tsrn_lanes16()));
        const int16 before = shift == -1;
        if (x0 >= 1 && x0 + GRAIN_STRIP + 1 <= fsize.x && grain_all16((before | (shift == 0)) & (k1 == k0 + 1))) {
            const float16 tl = vload16(0, top + x0 - 1), tc = vload16(0, top + x0), tr = vload16(0, top + x0 + 1);
            const float16 bl = vload16(0, bottom + x0 - 1), bc = vload16(0, bottom + x0),
                          br = vload16(0, bottom + x0 + 1);
            const float16 upper = mix(select(tc, tl, before), select(tr, tc, before), a);
            const float16 lower = mix(select(bc, bl, before), select(br, bc, before), a);
            return mix(upper, lower, b);
        }
    }
    int i0[GRAIN_STRIP], i1[GRAIN_STRIP];
    float t0[GRAIN_STRIP], t1[GRAIN_STRIP], b0[GRAIN_STRIP], b1[GRAIN_STRIP];
    vstore16(k0, 0, i0);
    vstore16(k1, 0, i1);
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        t0[i] = top[i0[i]];
        t1[i] = top[i1[i]];
        b0[i] = bottom[i0[i]];
        b1[i] = bottom[i1[i]];
    }
    return mix(mix(vload16(0, t0), vload16(0, t1), a), mix(vload16(0, b0), vload16(0, b1), a), b);
}

// The same box means with every texel generated here instead of read from a canvas: the texels
// the canvas would hold at those places (the edge texels repeated outside it), for frames whose
// boxes hardly share a texel, where storing the canvas would cost more than the noise. luma is
// the frame's luminance plane (fsize), x0 the strip's first pixel.
GRAIN_STRIP_INLINE void grain_generated_box16(const GrainNoise* noise, __global const float* luma, int2 fsize,
                                              int2 gsize, int x0, const int* qx, int qy, float* r, float* g,
                                              float* b)
{
    const int16 q = vload16(0, qx);
    float16 sr = (float16)(0.0f), sg = (float16)(0.0f), sb = (float16)(0.0f);
    // One texel of every box per round; the body is large, so the loops stay loops.
    __attribute__((opencl_unroll_hint(1)))
    for (int dy = -1; dy <= 1; ++dy) {
        const int y = clamp(qy + dy, 0, gsize.y - 1);
        int r0, r1;
        float fb;
        grain_luma_rows(fsize, gsize, y, &r0, &r1, &fb);
        __global const float* top = luma + (size_t)r0 * (size_t)fsize.x;
        __global const float* bottom = luma + (size_t)r1 * (size_t)fsize.x;
        __attribute__((opencl_unroll_hint(1)))
        for (int dx = -1; dx <= 1; ++dx) {
            const int16 x = clamp(q + dx, 0, gsize.x - 1);
            const float16 l = grain_box_luma16(top, bottom, fb, fsize, gsize, x0, x);
            float16 tr, tg, tb;
            grain_texels16(noise, convert_float16(x), (float)y, l, &tr, &tg, &tb);
            sr += tr;
            sg += tg;
            sb += tb;
        }
    }
    vstore16(sr * (1.0f / 9.0f) + 0.5f, 0, r);
    vstore16(sg * (1.0f / 9.0f) + 0.5f, 0, g);
    vstore16(sb * (1.0f / 9.0f) + 0.5f, 0, b);
}

// Where the boxes of a strip (16 pixels of row y from x0 of a frame of size) lie on a canvas of
// gsize texels at the grain scale: their centre columns in qx, their centre row returned. A frame
// one texel wide or high maps to the canvas's first row or column instead of dividing by zero.
TSRN_INLINE int grain_box_centres(int2 size, int x0, int y, int2 gsize, float scale, int* qx)
{
    const float2 last = convert_float2(max(size - 1, (int2)(1)));
    const float2 extent = (float2)((float)gsize.x, (float)gsize.y) / scale;
    int qy = 0;
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        const int2 gid = (int2)(min(x0 + i, size.x - 1), y);
        const int2 q = convert_int2(convert_float2(gid) / last * extent);
        qx[i] = q.x;
        qy = q.y;
    }
    return qy;
}

// Lays the grain box means gr, gg, gb of a strip (16 pixels of row y from x0) over its frame
// colours r0, g0, b0, a0 and writes it: the tonal weights and the overlay in float16 arithmetic.
GRAIN_STRIP_INLINE void grain_overlay_strip(__write_only image2d_t destination, int2 size, int x0, int y, float* gr,
                                            float* gg, float* gb, float amount, float shadows, float midtones,
                                            float highlights, __read_only image2d_t mask, float16 r0, float16 g0,
                                            float16 b0, float16 a0)
{
    const int2 msize = get_image_dim(mask);
    const bool has_mask = msize.x > 1 && msize.y > 1;
    float gain[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        float h = 1.0f;
        if (has_mask) {
            const float3 m = sampled_color(mask, size, (int2)(min(x0 + i, size.x - 1), y)).xyz;
            gr[i] *= m.x;
            gg[i] *= m.y;
            gb[i] *= m.z;
            h = dot(m, kZVQ_Y_YUV_factor);
        }
        gain[i] = h;
    }

    float16 r = r0, g = g0, b = b0;
    grain_tonal_overlay16(&r, &g, &b, vload16(0, gr), vload16(0, gg), vload16(0, gb), amount, shadows, midtones,
                          highlights, vload16(0, gain));

    // blend_normal(c, (rgb, 0.5)), lane by lane in vector form.
    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
    const float16 alpha = 0.5f + a0 * 0.5f;
    const float16 divisor = select(alpha, alpha + 1.0f, alpha <= 0.0f);
    vstore16(clamp((r * 0.5f + r0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cr);
    vstore16(clamp((g * 0.5f + g0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cg);
    vstore16(clamp((b * 0.5f + b0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cb);
    vstore16(clamp(alpha, 0.0f, 1.0f), 0, ca);
    const int n = min(GRAIN_STRIP, size.x - x0);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], ca[i]));
}

// The frame colours of a strip from an image.
TSRN_INLINE void grain_frame_strip(__read_only image2d_t source, int2 size, int x0, int y, float16* r, float16* g,
                                   float16* b, float16* a)
{
    float4 frame[GRAIN_STRIP];
    sampled_color_strip(source, size, x0, y, frame);
    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        cr[i] = frame[i].x; cg[i] = frame[i].y; cb[i] = frame[i].z; ca[i] = frame[i].w;
    }
    *r = vload16(0, cr);
    *g = vload16(0, cg);
    *b = vload16(0, cb);
    *a = vload16(0, ca);
}

// The frame colours of a strip softened on the way: its rows as the softening's row pass left
// them in float planes (frame_stride floats a row, planes frame_stride * height apart, alpha as
// read), each colour channel convolved down the columns here, with the weights of the softening's
// column pass, as that pass would have written it.
TSRN_INLINE void grain_frame_rows_strip(__global const float* frame, int frame_stride, __global const float* weights,
                                        int count, int2 size, int x0, int y, float16* r, float16* g, float16* b,
                                        float16* a)
{
    const size_t plane = (size_t)frame_stride * (size_t)size.y;
    *r = unary_column_sum(frame, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    *g = unary_column_sum(frame + plane, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    *b = unary_column_sum(frame + 2 * plane, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    *a = vload16(0, frame + 3 * plane + (size_t)y * (size_t)frame_stride + (size_t)x0);
}

// The resampler's entry points, 16 pixels of a row per work-item: the frame from an image
// (source and destination are different images) or from the softening's row planes (_rows), the
// grain from the canvas the generator filled or generated box by box (_boxes).
#define GRAIN_STRIP_START                                                                         \
    const int2 size = get_image_dim(destination);                                                 \
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;                                           \
    const int y = (int)get_global_id(1);                                                          \
    if (x0 >= size.x || y >= size.y) return;                                                      \
    const int2 gsize = (int2)(canvas_width, canvas_height);                                       \
    int qx[GRAIN_STRIP];                                                                          \
    const int qy = grain_box_centres(size, x0, y, gsize, scale, qx);                              \
    float gr[GRAIN_STRIP], gg[GRAIN_STRIP], gb[GRAIN_STRIP];                                      \
    float16 r0, g0, b0, a0;

#define GRAIN_CANVAS_ARGUMENTS                                                                    \
    __global const float *canvas, float scale, float amount, float shadows, float midtones,     \
        float highlights, __read_only image2d_t mask, int canvas_width, int canvas_height,       \
        int region_width, int rows, int pitch

#define GRAIN_BOXES_ARGUMENTS                                                                     \
    __global const float *luma, float scale, float amount, float shadows, float midtones,       \
        float highlights, __read_only image2d_t mask, int canvas_width, int canvas_height,       \
        int luma_width, int luma_height, uint is_clustered, float cluster_size, float noise_scale,  \
        uint colored, float color, float rotation, float timer

#define GRAIN_ROWS_ARGUMENTS int frame_stride, __global const float *weights, int count

#define GRAIN_BOXES_GENERATE                                                                      \
    const GrainNoise noise = grain_noise_setup(gsize, is_clustered, cluster_size, noise_scale, colored, color, \
                                               rotation, timer);                                  \
    grain_generated_box16(&noise, luma, (int2)(luma_width, luma_height), gsize, x0, qx, qy, gr, gg, gb);

__kernel void kernel_film_grain_resampler(__read_only image2d_t source, __write_only image2d_t destination,
                                          GRAIN_CANVAS_ARGUMENTS)
{
    GRAIN_STRIP_START
    grain_box16(canvas, pitch, (int2)(region_width, rows), qx, qy, gr, gg, gb);
    grain_frame_strip(source, size, x0, y, &r0, &g0, &b0, &a0);
    grain_overlay_strip(destination, size, x0, y, gr, gg, gb, amount, shadows, midtones, highlights, mask, r0, g0,
                        b0, a0);
}

__kernel void kernel_film_grain_resampler_rows(__global const float* frame, __write_only image2d_t destination,
                                               GRAIN_CANVAS_ARGUMENTS, GRAIN_ROWS_ARGUMENTS)
{
    GRAIN_STRIP_START
    grain_box16(canvas, pitch, (int2)(region_width, rows), qx, qy, gr, gg, gb);
    grain_frame_rows_strip(frame, frame_stride, weights, count, size, x0, y, &r0, &g0, &b0, &a0);
    grain_overlay_strip(destination, size, x0, y, gr, gg, gb, amount, shadows, midtones, highlights, mask, r0, g0,
                        b0, a0);
}

__kernel void kernel_film_grain_boxes(__read_only image2d_t source, __write_only image2d_t destination,
                                      GRAIN_BOXES_ARGUMENTS)
{
    GRAIN_STRIP_START
    GRAIN_BOXES_GENERATE
    grain_frame_strip(source, size, x0, y, &r0, &g0, &b0, &a0);
    grain_overlay_strip(destination, size, x0, y, gr, gg, gb, amount, shadows, midtones, highlights, mask, r0, g0,
                        b0, a0);
}

__kernel void kernel_film_grain_boxes_rows(__global const float* frame, __write_only image2d_t destination,
                                           GRAIN_BOXES_ARGUMENTS, GRAIN_ROWS_ARGUMENTS)
{
    GRAIN_STRIP_START
    GRAIN_BOXES_GENERATE
    grain_frame_rows_strip(frame, frame_stride, weights, count, size, x0, y, &r0, &g0, &b0, &a0);
    grain_overlay_strip(destination, size, x0, y, gr, gg, gb, amount, shadows, midtones, highlights, mask, r0, g0,
                        b0, a0);
}
