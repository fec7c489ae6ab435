#[repr(C, align(8))]
#[doc = r#"raw "doc" text"#]
pub(crate) struct Mixed<T, U = fn(u8) -> u8>
where
    T: Iterator<Item = <U as Fn(u8)>::Output> + 'static,
    [(); 1 + 2 * 3]:,
{
    #[cfg(feature = "x")]
    pub(in crate::m) first: dyn Fn(&'static str) -> Box<dyn Send + Sync>,
    second: impl Copy,
    third: [u8; { 1usize << 3 }],
    fourth: *const (),
}
