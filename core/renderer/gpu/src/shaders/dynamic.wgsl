// Dynamic Shader: turning and circling parts. The quad stays in place; the texture
// coordinates move. Outside the texture's square the result is fully transparent, so the
// edge pixels are never smeared out to the window corners.
// Preceded by textured_quad.wgsl.

struct Transform {
    x_axis: vec4<f32>,  // change of the texture coordinates per unit of u (x, y used)
    y_axis: vec4<f32>,  // change per unit of v (x, y used)
    shift: vec4<f32>,   // offset (x, y used)
};

@group(1) @binding(0) var<uniform> transform: Transform;

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
    var out: VertexOutput;
    out.clip_position = vec4<f32>(in.position, 1.0);
    out.tex_coords = transform.x_axis.xy * in.tex_coords.x
        + transform.y_axis.xy * in.tex_coords.y
        + transform.shift.xy;
    return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
    // Sample first (texture sampling must stay in uniform control flow), then choose.
    let color = textureSample(t_texture, t_sampler, in.tex_coords);
    let st = in.tex_coords;
    let inside = all(st >= vec2<f32>(0.0, 0.0)) && all(st <= vec2<f32>(1.0, 1.0));
    return select(vec4<f32>(0.0, 0.0, 0.0, 0.0), color, inside);
}
