// Fade Shader: the digit fade. Each digit keeps its own rectangle in the window; the two
// are mixed pixel by pixel, so what both digits share stays steady while the rest fades.

struct Fade {
    from_rect: vec4<f32>,  // x, y, width, height in window pixels of the digit that is left
    to_rect: vec4<f32>,    // the same for the digit that comes
    progress: f32,         // share of the new digit, 0 to 1
};

@group(0) @binding(0) var from_texture: texture_2d<f32>;
@group(0) @binding(1) var to_texture: texture_2d<f32>;
@group(0) @binding(2) var glyph_sampler: sampler;
@group(1) @binding(0) var<uniform> fade: Fade;

struct VertexInput {
    @location(0) position: vec3<f32>,
};

@vertex
fn vs_main(in: VertexInput) -> @builtin(position) vec4<f32> {
    return vec4<f32>(in.position, 1.0);
}

// The texel of a texture laid over `rect` at window position p; transparent outside it.
fn texel_in(tex: texture_2d<f32>, rect: vec4<f32>, p: vec2<f32>) -> vec4<f32> {
    let uv = (p - rect.xy) / rect.zw;
    let color = textureSampleLevel(tex, glyph_sampler, uv, 0.0);
    let inside = all(uv >= vec2<f32>(0.0, 0.0)) && all(uv <= vec2<f32>(1.0, 1.0));
    return select(vec4<f32>(0.0, 0.0, 0.0, 0.0), color, inside);
}

@fragment
fn fs_main(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
    let p = position.xy;
    let from_texel = texel_in(from_texture, fade.from_rect, p);
    let to_texel = texel_in(to_texture, fade.to_rect, p);
    return mix(from_texel, to_texel, fade.progress);
}
