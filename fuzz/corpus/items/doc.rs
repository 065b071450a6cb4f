/// Docs.
#[must_use]
#[cfg_attr(test, allow(unused))]
pub async fn d() -> Result<(), Box<dyn std::error::Error + Send + Sync>> { #![allow(unused)] Ok(()) }