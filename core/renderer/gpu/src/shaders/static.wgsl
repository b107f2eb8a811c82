// Static Shader: anything drawn unchanged from its texture (still layers, sprite frames,
// glyph digits, the badge, the loading indicator).
// Preceded by textured_quad.wgsl.

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
    var out: VertexOutput;
    out.clip_position = vec4<f32>(in.position, 1.0);
    out.tex_coords = in.tex_coords;
    return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
    return textureSample(t_texture, t_sampler, in.tex_coords);
}
