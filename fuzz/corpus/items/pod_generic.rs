#[repr(C, packed)]
#[flatcast(crate = "::flatcast")]
pub struct Pair<'a, T: Copy + 'static, const N: usize = 4>
where
    T: Sized,
{
    pub left: [T; N],
    right: &'a u8,
}
