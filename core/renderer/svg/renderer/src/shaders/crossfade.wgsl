// Crossfade Shader: the old look, one texel per window pixel, times its opacity. The old
// frame is opaque, so with premultiplied blending the result is
// opacity x old + (1 - opacity) x new.

@group(0) @binding(0) var old_frame: texture_2d<f32>;
@group(0) @binding(1) var<uniform> opacity: vec4<f32>;

@fragment
fn fs_main(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
    let texel = textureLoad(old_frame, vec2<i32>(position.xy), 0);
    return texel * opacity;
}
